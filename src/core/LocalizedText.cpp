#include "core/LocalizedText.h"

#include "core/Localized.h"

QString LocalizedText::text() const { return isKeyed() ? localized(key_, arguments_) : plain_; }
