#pragma once

#include "NimbraPro/core/OCRFieldModel.h"

#include <vector>

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the OCR data-entry scene on the kit's navigation controller; the caller pushes the
// controller it returns. An empty `fieldsArray` means the current service's OCR fields;
// `isCreditDebitDoc` marks a credit or debit card document.
// This version of the kit shows a placeholder screen that names the step and offers cancel.
class OCRDataInputBuilder
{
public:
    static ViewController *build(NavigationController *navigationController,
        const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate, bool isCreditDebitDoc);
};

} // namespace NimbraPro
