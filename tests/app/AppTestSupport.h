#pragma once

#include "support/AppProcess.h"
#include "support/TempHome.h"

#include <QStringList>
