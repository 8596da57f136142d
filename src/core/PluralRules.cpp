/*
 * Maps whole counts to plural categories for a fixed set of language codes, and converts
 * categories to and from the names used in the text tables. Codes are compared whole, so only the
 * exact codes listed get their rules. For each language, pluralCategories lists exactly the
 * categories that pluralCategory can return for it.
 */
#include "core/PluralRules.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::array<const char*, 6> names{"zero", "one", "two", "few", "many", "other"};

bool oneOf(const QString& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == QLatin1String(c)) return true;
    return false;
}

}  // namespace

PluralCategory pluralCategory(const QString& code, long long count) {
    // The negation is done in unsigned arithmetic so that the lowest long long, whose size has no
    // signed value, still gives its size.
    const unsigned long long n = count < 0 ? 0ULL - static_cast<unsigned long long>(count) : count;
    // English and German: one is exactly 1.
    if (oneOf(code, {"en", "de"})) return n == 1 ? PluralCategory::one : PluralCategory::other;
    // The Romance languages name round millions with a preposition ("1 000 000 de morceaux"): "many".
    // French and (Brazilian) Portuguese take 0 as well as 1 for one.
    if (oneOf(code, {"fr", "pt", "it", "es"})) {
        const bool oneIncludesZero = oneOf(code, {"fr", "pt"});
        if (n == 1 || (n == 0 && oneIncludesZero)) return PluralCategory::one;
        // Spanish and Italian give 0 "other" and French gives it "one"; 3000000 is "many", but
        // 3000001 is "other".
        return n != 0 && n % 1000000 == 0 ? PluralCategory::many : PluralCategory::other;
    }
    if (code == QLatin1String("ru")) {
        const unsigned long long mod10 = n % 10, mod100 = n % 100;
        if (mod10 == 1 && mod100 != 11) return PluralCategory::one;
        // Examples: 21 is one, 22 is few, 12 and 111 are many, and 25 is many.
        if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) return PluralCategory::few;
        return PluralCategory::many;
    }
    // Chinese, Japanese, Korean: one form for every count.
    return PluralCategory::other;
}

std::vector<PluralCategory> pluralCategories(const QString& code) {
    using C = PluralCategory;
    if (oneOf(code, {"en", "de"})) return {C::one, C::other};
    if (oneOf(code, {"fr", "pt", "it", "es"})) return {C::one, C::many, C::other};
    if (code == QLatin1String("ru")) return {C::one, C::few, C::many};
    return {C::other};
}

// names is indexed by the enumerator's value, so its order must match the enum.
QString pluralCategoryName(PluralCategory category) { return QString::fromLatin1(names[std::size_t(category)]); }

std::optional<PluralCategory> pluralCategoryFromName(QStringView name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i])) return PluralCategory(i);
    return std::nullopt;
}
