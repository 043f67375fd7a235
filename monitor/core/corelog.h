#pragma once
// The core's log category ("kaliver.core").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)
