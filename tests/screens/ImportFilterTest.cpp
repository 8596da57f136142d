#include "support/QtPrinting.h"
#include "screens/library/dialogs/ImportFilter.h"

#include <gtest/gtest.h>

namespace {

// Each extension once: the dialog matches them without regard to case.
TEST(ImportFilterTest, NineExtensionsEachOnce) {
    const QStringList patterns = ImportFilter::patterns();
    EXPECT_EQ(patterns.size(), 9);
    for (const char* extension : {"flac", "mp3", "m4a", "aac", "wav", "aif", "aiff", "caf", "alac"})
        EXPECT_TRUE(patterns.contains(QStringLiteral("*.") + extension)) << extension;
    ASSERT_EQ(ImportFilter::nameFilters().size(), 1);
    EXPECT_TRUE(ImportFilter::nameFilters()[0].endsWith("(" + patterns.join(' ') + ")"));
}

}  // namespace
