/*
 * Turns a filter into its title: the three fixed kinds look up a localized text on each call, and
 * the named kinds show their own name.
 */
#include "screens/library/LibraryFilter.h"

#include "core/Localized.h"

QString LibraryFilter::title() const {
    switch (kind_) {
    case Kind::all: return localized(QStringLiteral("library.filter_all"));
    case Kind::local: return localized(QStringLiteral("library.filter_local"));
    case Kind::recorded: return localized(QStringLiteral("library.filter_recorded"));
    case Kind::category:
    case Kind::artist:
    case Kind::album: return name_;
    }
    return name_;
}
