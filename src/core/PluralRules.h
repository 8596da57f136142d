#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The cardinal plural categories of the languages the texts come in, after the CLDR rules for whole
// numbers: a text that names a count takes the form of the count's category.
enum class PluralCategory { zero, one, two, few, many, other };

// The category of a whole count in the language of `code` ("en", "zh-Hans"...). A language the rules do
// not know takes "other" for every count; a negative count is taken by its size.
PluralCategory pluralCategory(const QString& code, long long count);

// The categories a whole count can fall into in that language: the forms a plural text must have.
std::vector<PluralCategory> pluralCategories(const QString& code);

// The names used in the text tables: "zero", "one", "two", "few", "many", "other".
QString pluralCategoryName(PluralCategory category);
std::optional<PluralCategory> pluralCategoryFromName(QStringView name);
