#include "support/QtPrinting.h"
#include "library/Song.h"
#include "screens/library/dialogs/ImportFilter.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The dialog offers every extension the library takes, each once: it matches them without regard to
// case.
TEST(ImportFilterTest, OffersEachExtensionTheLibraryTakesOnce) {
    const QStringList patterns = ImportFilter::patterns();
    QSet<QString> offered;
    for (const QString& pattern : patterns) {
        ASSERT_TRUE(pattern.startsWith("*.")) << pattern.toStdString();
        EXPECT_FALSE(offered.contains(pattern.mid(2).toLower())) << pattern.toStdString();
        offered.insert(pattern.mid(2).toLower());
    }
    EXPECT_EQ(offered, Song::audioExtensions());
    ASSERT_EQ(ImportFilter::nameFilters().size(), 1);
    EXPECT_TRUE(ImportFilter::nameFilters()[0].endsWith("(" + patterns.join(' ') + ")"));
}

}  // namespace
