#pragma once
// Decimal logarithm and power on doubles, written through the natural
// logarithm so every caller rounds the same way. Pure; any thread.

// ln x / ln 10. x <= 0 gives -inf or NaN as the natural logarithm does.
double Log10(double x);

// exp(x * ln 10).
double Power10(double x);
