#pragma once
// Sets the PC's number format for the lifetime of the object (two-decimal texts follow it).

#include <QLocale>

namespace decodertest {

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_saved); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    QLocale m_saved;
};

} // namespace decodertest
