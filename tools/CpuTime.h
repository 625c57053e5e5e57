#pragma once
// The CPU time the benchmarks set against wall time.

// CPU seconds this process has used so far (all threads).
double CpuSeconds();
