#pragma once

#include <QString>

namespace NimbraPro {

// The document data an NFC step would need, filled from the service's machine-readable-zone
// answer to a sent proof. Reading a chip is not part of this kit: nothing consumes it yet.
struct NFCDataModel
{
    QString appendedNFC; // the appended machine-readable-zone text
    QString docDob;
    QString docExpiryDate;
    QString documentNo;
    bool isUSA = false; // the answer's country code is "USA"
};

} // namespace NimbraPro
