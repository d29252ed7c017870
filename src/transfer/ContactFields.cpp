/*
 * Maps contact field numbers to the TAddress members that hold them, lists every valid number, and
 * rewrites a notes text to CR LF line ends. Both contactField overloads go through one template,
 * so the const and non-const lookups share a single number table.
 */
#include "ContactFields.h"

namespace qm::transfer {

namespace {

// The return type follows the constness of `c`: a const contact gives a const pointer. Numbers 41
// to 100, above 104, and zero or below all fall to nullptr.
template <class A> auto fieldOf(A& c, int n) -> decltype(&c.E1) {
    switch (n) {
    case 1:
        return &c.E1;
    case 2:
        return &c.E2;
    case 3:
        return &c.E3;
    case 4:
        return &c.E4;
    case 5:
        return &c.E5;
    case 6:
        return &c.E6;
    case 7:
        return &c.E7;
    case 8:
        return &c.E8;
    case 9:
        return &c.E9;
    case 10:
        return &c.E10;
    case 11:
        return &c.E11;
    case 12:
        return &c.E12;
    case 13:
        return &c.E13;
    case 14:
        return &c.E14;
    case 15:
        return &c.E15;
    case 16:
        return &c.E16;
    case 17:
        return &c.E17;
    case 18:
        return &c.E18;
    case 19:
        return &c.E19;
    case 20:
        return &c.E20;
    case 21:
        return &c.E21;
    case 22:
        return &c.E22;
    case 23:
        return &c.E23;
    case 24:
        return &c.E24;
    case 25:
        return &c.E25;
    case 26:
        return &c.E26;
    case 27:
        return &c.E27;
    case 28:
        return &c.E28;
    case 29:
        return &c.E29;
    case 30:
        return &c.E30;
    case 31:
        return &c.E31;
    case 32:
        return &c.E32;
    case 33:
        return &c.E33;
    case 34:
        return &c.E34;
    case 35:
        return &c.E35;
    case 36:
        return &c.E36;
    case 37:
        return &c.E37;
    case 38:
        return &c.E38;
    case 39:
        return &c.E39;
    case 40:
        return &c.E40;
    case 101:
        return &c.C1;
    case 102:
        return &c.C2;
    case 103:
        return &c.C3;
    case 104:
        return &c.C4;
    default:
        return nullptr;
    }
}

} // namespace

QString* contactField(TAddress& contact, int n) {
    return fieldOf(contact, n);
}

const QString* contactField(const TAddress& contact, int n) {
    return fieldOf(contact, n);
}

const QList<int>& allContactFields() {
    // Built once, on the first call. It holds 44 numbers, 1..40 then 101..104, which are exactly
    // the cases fieldOf accepts.
    static const QList<int> all = [] {
        QList<int> l;
        for (int i = 1; i <= 40; ++i) {
            l << i;
        }
        for (int i = 0; i < 4; ++i) {
            l << kCaption1 + i;
        }
        return l;
    }();
    return all;
}

// The order of the replacements matters. CR LF is first made LF so it is not doubled, then a lone
// CR becomes LF, and last every LF becomes CR LF. For example "a\r\nb\rc" becomes "a\nb\nc", then
// "a\r\nb\r\nc".
QString storedNotes(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace qm::transfer
