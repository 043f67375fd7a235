# Precompiled headers: the Qt and standard headers most sources include, parsed once per build
# folder instead of once per source, which halves the compile time of many of them. Two headers
# serve every target: one for the programs and libraries, one with GoogleTest for the test
# programs (those that link brevok_testmain).
#
# GCC takes a precompiled header only when every macro defined while it was compiled is defined
# the same way for the source (-Winvalid-pch says when it is not), so each is compiled with the
# definitions its users all share: Qt's core definitions for the first (every target that links a
# Qt or brevok_ library), those of brevok_testmain for the second. A target that must do without
# (no Qt at all, or other compile options) sets the property BREVOK_NO_PCH.

# Few enough that loading the header costs less than it saves in most sources: a larger one
# (all of QtDBus, say) makes the average source slower.
set(BREVOK_PCH_HEADERS
  <QApplication> <QByteArray> <QCheckBox> <QComboBox> <QCoreApplication> <QDateTime> <QDir>
  <QElapsedTimer> <QEventLoop> <QFile> <QFileInfo> <QGroupBox> <QHash> <QLabel> <QLineEdit>
  <QList> <QListWidget> <QLocale> <QMap> <QObject> <QPainter> <QPlainTextEdit> <QPointer>
  <QPushButton> <QRadioButton> <QRegularExpression> <QSaveFile> <QScrollBar> <QSlider> <QString>
  <QStringList> <QTabBar> <QTimer> <QVariant> <QWidget>
  <algorithm> <array> <cmath> <functional> <map> <memory> <optional> <string> <utility> <vector>)
set(BREVOK_TEST_PCH_HEADERS ${BREVOK_PCH_HEADERS} <QProcess> <QTemporaryDir> <gtest/gtest.h>)

# Compiled without it, while the header itself is compiled at the start of a build (when nothing
# else can run yet): the driver's bus code, whose sources spend most on QtDBus's headers, which
# the header leaves out.
set(BREVOK_PCH_NOT_FOR brevok_hadrelclient brevok_hadrel)

# The tests' own code (programs, their support libraries, the programs they start) is optimised
# for debugging: it compiles in two thirds of the time, and what it tests, the programs and their
# libraries, keeps the build type's optimisation. BREVOK_TEST_OPTIMISATION gives it another (the
# sanitizer build's -O0: instrumented code at -O1 takes twice the time of -O0 to compile).
set(BREVOK_TEST_OPTIMISATION "" CACHE STRING "optimisation of the tests' own code (default: -Og in RelWithDebInfo)")
function(brevok_test_code target)
  if(BREVOK_TEST_OPTIMISATION)
    target_compile_options(${target} PRIVATE ${BREVOK_TEST_OPTIMISATION})
  else()
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  endif()
endfunction()

set(pch_source ${CMAKE_BINARY_DIR}/pch/pch.cpp)
if(NOT EXISTS ${pch_source})
  file(WRITE ${pch_source} "// Compiles the precompiled header of its target; nothing else.\n")
endif()

add_library(brevok_pch OBJECT EXCLUDE_FROM_ALL ${pch_source})
set_target_properties(brevok_pch PROPERTIES AUTOMOC OFF)
target_link_libraries(brevok_pch PRIVATE Qt6::Core)
foreach(module Gui Widgets)
  target_include_directories(brevok_pch SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_precompile_headers(brevok_pch PRIVATE ${BREVOK_PCH_HEADERS})

if(TARGET brevok_testmain)
  add_library(brevok_pch_tests OBJECT EXCLUDE_FROM_ALL ${pch_source})
  set_target_properties(brevok_pch_tests PROPERTIES AUTOMOC OFF)
  target_link_libraries(brevok_pch_tests PRIVATE brevok_testmain)
  target_precompile_headers(brevok_pch_tests PRIVATE ${BREVOK_TEST_PCH_HEADERS})
  brevok_test_code(brevok_pch_tests)
endif()

# moc's sources of a target's headers are compiled in one file, mocs_compilation.cpp, which is
# empty for most targets (test programs, most programs' main): loading the precompiled header
# (about 1 s) is then all its compile costs, so it goes without. Its headers are those moc reads:
# the target's own and those beside its sources by name. A wrong guess costs time only.
function(brevok_moc_without_pch target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\$<")
      continue()
    endif()
    get_filename_component(path "${s}" ABSOLUTE BASE_DIR "${dir}")
    get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_AUTOMOC)
    if(skip)
      continue()
    endif()
    set(headers)
    if(path MATCHES "\\.h$")
      set(headers "${path}")
    elseif(path MATCHES "^(.*)\\.(cpp|cc|cxx)$")
      set(headers "${CMAKE_MATCH_1}.h" "${CMAKE_MATCH_1}_p.h")
    endif()
    foreach(h IN LISTS headers)
      if(EXISTS "${h}")
        file(STRINGS "${h}" found REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(found)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  get_target_property(autogen ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen)
    get_target_property(bindir ${target} BINARY_DIR)
    set(autogen "${bindir}/${target}_autogen")
  endif()
  set_source_files_properties("${autogen}/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Gives every compiled target of folder dir and the folders below it its precompiled header, and
# the tests' own code its optimisation.
function(brevok_precompile_headers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(skip ${t} BREVOK_NO_PCH)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR t MATCHES "^brevok_pch" OR t IN_LIST BREVOK_PCH_NOT_FOR OR skip)
      continue()
    endif()
    get_target_property(source_dir ${t} SOURCE_DIR)
    string(FIND "${source_dir}/" "${CMAKE_SOURCE_DIR}/tests/" at)
    if(at EQUAL 0)
      brevok_test_code(${t})
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(NOT BREVOK_PRECOMPILED_HEADERS)
      continue()
    endif()
    brevok_moc_without_pch(${t})
    if(TARGET brevok_pch_tests AND "brevok_testmain" IN_LIST libs)
      target_precompile_headers(${t} REUSE_FROM brevok_pch_tests)
    elseif(libs MATCHES "(^|;)(Qt6::|brevok_)")
      target_precompile_headers(${t} REUSE_FROM brevok_pch)
      # Should GCC refuse the header, the source reads its text, which needs these folders.
      foreach(module Gui Widgets)
        target_include_directories(${t} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
      endforeach()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    brevok_precompile_headers(${sub})
  endforeach()
endfunction()
