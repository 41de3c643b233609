// The intelligibility benchmark of voice_bench (--asr).
#pragma once

#include <string>
#include <vector>

// Speaks the benchmark's sentences through the English builds staged in
// `voices` and through Flite's slt and kal16 and espeak-ng's en-us voice,
// recognises them (working files under `work`) and prints each engine's
// word error rate. `only` (when not empty) keeps the engines whose names
// hold one of its texts; each engine's audio is recognised `shifts` times,
// 2.5 ms later each time, and the mean and range of its errors printed.
// Non-zero when an engine could not be measured.
int RunAsrBenchmark(const std::string& voices, const std::string& work, const std::vector<std::string>& only,
                    int shifts);
