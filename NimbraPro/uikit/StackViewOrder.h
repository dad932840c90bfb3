#pragma once

namespace NimbraPro {

class StackView;

// Reverses the order of the stack view's arranged views, and their drawing order, for
// right-to-left languages. With `relayout` each of them is marked for layout again.
void reverseArrangedSubviews(StackView *stackView, bool relayout);

} // namespace NimbraPro
