#pragma once

// The address book's contact fields by number, for the readers and writers
// of other programs' formats: 1..40 are E1..E40, 101..104 the captions
// C1..C4 of the custom fields.

#include "store/AddressBook.h"

namespace qm::transfer {

inline constexpr int kCaption1 = 101;

// The field `n`; null for a number that names no field.
QString* contactField(TAddress& contact, int n);
const QString* contactField(const TAddress& contact, int n);

// Every field number, E1..E40 then C1..C4.
const QList<int>& allContactFields();

// A contact's notes as stored: lines joined by CR LF.
QString storedNotes(QString text);

} // namespace qm::transfer
