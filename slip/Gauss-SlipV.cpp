// Gauss-SlipV: a Gaussian slip-velocity pulse, its integral, derivative and
// amplitude spectrum, written to Gauss_Slip.csv and Gauss_Amp.csv. Arguments
// are accepted and ignored.
#include "slip.h"
#include "textio.h"

int main() { textio::startup(slip::run_driver); }
