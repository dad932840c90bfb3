#pragma once

#include "NimbraPro/core/OCRFieldModel.h"

#include <vector>

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the OCR data-entry scene on the kit's navigation controller; the caller pushes the
// controller it returns. An empty `fieldsArray` means the current service's OCR fields;
// `isCreditDebitDoc` marks a credit or debit card document. `delegate` is told about a
// language chosen from the scene.
class OCRDataInputBuilder
{
public:
    static ViewController *build(NavigationController *navigationController,
        const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate, bool isCreditDebitDoc);
};

} // namespace NimbraPro
