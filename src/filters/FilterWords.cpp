/*
 * Builds the filter editor's words from section "filters" of a language file, each lookup falling
 * back to its English text. One shared counter walks kListTexts and numbers the keys "cbedit1" to
 * "cbedit40", so the lists must be filled in this order: fields, priorities, actions, operations,
 * then the five single words. The editor's messages are read afterwards under named keys, so their
 * order does not matter.
 */
#include "FilterWords.h"

#include "lang/LanguageFile.h"

namespace qm {

namespace {

const char* const kSection = "filters";

// Keys "cbedit1".."cbedit40" in list order.
const char* const kListTexts[] = {
    // the fields
    "Subject", "From", "To", "Cc", "To or Cc", "Body", "Date", "Priority", "Size",
    "Regular expression",
    // the priorities
    "low", "normal", "high",
    // the actions
    "Move message to", "Copy message to", "Label as", "Set priority to", "Set junk status to",
    "Forward message to", "Flag message", "Mark as read", "Mark as private", "Delete message",
    "Stop filtering message",
    // the operations
    "contains", "does not contain", "is equal to", "is not equal to", "begins with", "ends with",
    "is greater than", "is less than", "is later than", "is before", "matches",
    // the words
    "junk", "not junk", "or", "and", "then"};

// The four counts add up to 35, and the five single words bring the total to 40, the length of
// kListTexts; changing a count without changing the table shifts every later word onto another
// key.
constexpr int kFieldCount = 10;
constexpr int kPriorityCount = 3;
constexpr int kActionCount = 11;
constexpr int kOperationCount = 11;

} // namespace

// Delegates with an empty LanguageFile, whose lookups always return their default, so every text
// is English.
FilterWords::FilterWords() : FilterWords(LanguageFile()) {}

FilterWords::FilterWords(const LanguageFile& file) {
    int n = 0;
    // n is raised before the key is formed, so kListTexts[0] is read under "cbedit1" and
    // kListTexts[39] under "cbedit40".
    const auto next = [&] {
        const char* english = kListTexts[n];
        ++n;
        return file.text(QLatin1String(kSection), QStringLiteral("cbedit%1").arg(n),
                         QString::fromLatin1(english));
    };
    const auto list = [&](int count) {
        QStringList texts;
        for (int i = 0; i < count; ++i) {
            texts << next();
        }
        return texts;
    };
    fields = list(kFieldCount);
    priorities = list(kPriorityCount);
    actions = list(kActionCount);
    operations = list(kOperationCount);
    junk = next();
    notJunk = next();
    orWord = next();
    andWord = next();
    thenWord = next();

    // Unlike next(), this takes its key explicitly and leaves the counter alone.
    const auto message = [&file](const char* key, const char* english) {
        return file.text(QLatin1String(kSection), QLatin1String(key), QString::fromLatin1(english));
    };
    badRegex = message("badregex", "The regular expression %s cannot be used: %s.");
    badDate = message("baddate", "%s is not a valid date.");
    onlyOne = message("onlyone", "A filter can hold only one \"%s\" action.");
    missingFolder = message("missingfolder", "The folder of \"%s\" no longer exists. Delete this "
                                             "action and choose another folder.");
    deletedFolder = message("deletedfolder", "(deleted folder)");
}

} // namespace qm
