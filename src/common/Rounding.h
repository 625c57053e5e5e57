#pragma once
// Rounding of typed values to the integers stored on the device.

// Round to nearest, exact halves to the even neighbour.
int RoundHalfEven(double x);
