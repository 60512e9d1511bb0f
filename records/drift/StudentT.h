#pragma once

// Student's t distribution, computed here from the regularised incomplete beta function
// (no table): the distribution function and its inverse for any number of degrees of
// freedom from 1 up.

// The regularised incomplete beta function I_x(a, b) for a, b > 0 and 0 <= x <= 1.
double RegularisedIncompleteBeta(double a, double b, double x);

// P(T <= t) for T with `dof` degrees of freedom.
double StudentTCdf(double t, int dof);

// The t with P(T <= t) = p, for 0 < p < 1 and dof >= 1, to about 1e-12 relative
// (t(0.975, 1) = 12.7062, t(0.975, 10) = 2.2281).
double StudentTQuantile(double p, int dof);
