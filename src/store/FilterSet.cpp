/*
 * Describes the filter store to the object stream, and loads, saves and names it. The four name
 * lists give the enumeration properties their written names, each value being its position in its
 * list, so each list must stay in step with its enum in the header. Each staticStreamClass builds
 * its ClassInfo once, as a function-local static, and hands back that same object on every call.
 * TtwFilter's description starts from the common component properties and adds Filters, Items and
 * Password. NewFilterUID asks the helper library for candidate identifiers until one is not
 * carried by any existing header.
 */
#include "FilterSet.h"

#include "platform/DateTime.h"
#include "platform/HelperLibrary.h"

#include <QRandomGenerator>

#include <algorithm>

namespace qm {

using namespace stream;

namespace {

// Index 0 is fpMatch and index 1 is fpPerform, the same order as TtwFilterPart; a stored name is
// turned into its position in this list.
const QList<QByteArray> kParts = {"fpMatch", "fpPerform"};
// Ten names in the declaration order of TtwFilterField; a new field needs its name added at the
// same position.
const QList<QByteArray> kFields = {"ffSubject", "ffFrom", "ffTo",       "ffCc",   "ffToCc",
                                   "ffBody",    "ffDate", "ffPriority", "ffSize", "ffRegEx"};
const QList<QByteArray> kOperations = {"foContains", "foNotContains", "foEqual",
                                       "foNotEqual", "foBegins",      "foEnds",
                                       "foGreater",  "foLess",        "foMatch"};
// Eleven names, one for each TtwFilterAction value, in declaration order.
const QList<QByteArray> kActions = {"faMove",    "faCopy",    "faLabel", "faPriority",
                                    "faJunk",    "faForward", "faFlag",  "faMark",
                                    "faPrivate", "faDelete",  "faStop"};

} // namespace

const ClassInfo& TtwFilterName::staticStreamClass() {
    using T = TtwFilterName;
    static const ClassInfo c("TtwFilterName", {
                                                  property<&T::Name>("Name"),
                                                  property<&T::Enabled>("Enabled"),
                                                  property<&T::Hide>("Hide"),
                                                  property<&T::AndOr>("AndOr"),
                                                  property<&T::UID>("UID"),
                                              });
    return c;
}

const ClassInfo& TtwFilterItem::staticStreamClass() {
    using T = TtwFilterItem;
    static const ClassInfo c("TtwFilterItem",
                             {
                                 property<&T::UID>("UID"),
                                 enumProperty<&T::Part>("Part", kParts),
                                 enumProperty<&T::Field>("Field", kFields),
                                 enumProperty<&T::Operation>("Operation", kOperations),
                                 property<&T::Criteria>("Criteria"),
                                 enumProperty<&T::Action>("Action", kActions),
                                 property<&T::Result>("Result"),
                             });
    return c;
}

TtwFilter::TtwFilter() {
    Name = QStringLiteral("twFilter");
    Left = 24;
    Top = 304;
}

const ClassInfo& TtwFilter::staticStreamClass() {
    using T = TtwFilter;
    static const ClassInfo c(
        "TtwFilter",
        [] {
            // The component properties come first and the three filter properties follow in the
            // order they are pushed.
            std::vector<PropertyInfo> v = componentProperties();
            v.push_back(property<&T::Filters>("Filters"));
            v.push_back(property<&T::Items>("Items"));
            v.push_back(property<&T::Password>("Password"));
            return v;
        }(),
        true);
    return c;
}

void LoadFilters(TtwFilter& filters, const QString& path) {
    // The reader leaves a collection unchanged when the file stores it empty, so clearing Items
    // first keeps items from an earlier load out of a file that has none, while Filters is kept on
    // purpose.
    filters.Items.clear();
    LoadFromFile(filters, path);
}

void SaveFilters(const TtwFilter& filters, const QString& path) {
    SaveToFile(filters, path);
}

std::optional<QString> NewFilterUID(HelperLibrary& library, const TtwFilter& existing) {
    // True when some header in existing.Filters already carries uid; items are not checked.
    const auto taken = [&existing](const QString& uid) {
        return std::any_of(existing.Filters.begin(), existing.Filters.end(),
                           [&uid](const TtwFilterName& f) { return f.UID == uid; });
    };
    // A library that keeps answering with identifiers already in use is
    // broken; give up on it rather than loop.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The clock alone repeats within a second (and when it is set back);
        // the random digits keep two filters saved close together apart.
        const QString seed = formatDateTime(QStringLiteral("c"), nowValue()) + QLatin1Char(' ') +
                             QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16,
                                                      16, QLatin1Char('0'));
        // Example seed: the formatted time, a space, then sixteen zero-padded hex digits, so a
        // random value of 0xff gives "00000000000000ff".
        std::optional<QString> uid = library.GetMD5(seed);
        // A library that gives no digest ends the search at once instead of being asked again.
        if (!uid) {
            return std::nullopt;
        }
        if (!taken(*uid)) {
            return uid;
        }
    }
    // Every one of the 64 candidates was already taken.
    return std::nullopt;
}

} // namespace qm
