// Every value a run computes, evaluated once more the plainest way, as the
// formulas of the run read: the pulse sampled, integrated and differentiated
// sample by sample, the transform with its twiddle formed afresh at every
// butterfly, the amplitude lines as written. It shares no code and no
// constant with the program, and calls the same exp, sin and cos, so a run
// must give exactly these bits on any machine, whatever its math library
// rounds differently.
#pragma once

#include <vector>

namespace formulas {

struct Values {
    std::vector<double> parameters;   // dt, nt, rmu, sigma, dtime, sig2, pai, amp0
    std::vector<double> slip_rows;    // per sample: time, velocity, displacement, acceleration
    std::vector<double> transformed;  // per entry of svamp after the transform: re, im
    std::vector<double> amp_rows;     // per line: freq, |vel|, |acc|, theory(vel), theory(acc)
};

// The run's fixed inputs are passed in rather than written here, so that
// the compiler evaluates nothing of them ahead of the run (it could round
// an exp differently from the math library).
Values evaluate(double dt, int nt, double rmu, double pai);

}  // namespace formulas
