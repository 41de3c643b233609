// The developer tools' benchmarks run each measured program as a child
// process and read its processor time and peak memory from the kernel, so
// that every figure is that program's own.
#pragma once

#include <string>
#include <vector>

struct BenchMeasure {
  double wall = 0, cpu = 0;  // seconds; CPU is user + system
  long peakKb = 0;           // the most resident memory at once
  bool ok = true;            // ran and exited with status 0
};

// Runs a program (argv[0] found on PATH) on the cores this process may use
// and measures it; its standard output goes to `output` when one is named.
BenchMeasure RunMeasured(const std::vector<std::string>& args, const std::string& output = {});
// Two steps one after the other: times add up, the peak is the larger.
BenchMeasure Then(const BenchMeasure& a, const BenchMeasure& b);
double Median(std::vector<double> v);
