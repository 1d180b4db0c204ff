/*
 * Maps animation progress from 0 to 1 onto eased values. Plain curves are stateless functions
 * picked from a table or a switch; elastic, back and bounce curves are objects that carry
 * amplitude, period and overshoot, where a negative value means "use the default". DxEasingCurve
 * holds one or the other: SetType chooses it and carries set parameters over, and ValueForProgress
 * clamps the progress before evaluating. The out-in variants are built from the out curve squeezed
 * into the first half and the in curve in the second.
 */
#include "gui/draw/dx_easing_curve.h"

#include <algorithm>
#include <cmath>

using namespace DxEasing;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// Plain repeated multiplication, so an odd power of a negative base keeps its sign. The out curves
// rely on that when they pass t - 1.
double Pow(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

double EaseNone(double t) { return t; }
double EaseInQuad(double t) { return t * t; }
double EaseOutQuad(double t) { return -t * (t - 2); }
// Two parabolas that meet at 0.5: progress 0.25 gives 0.125 and progress 0.75 gives 0.875.
double EaseInOutQuad(double t) {
  double u = t * 2;
  if (u < 1) return u * u / 2;
  double v = u - 1;
  return -0.5 * (v * (v - 2) - 1);
}
double EaseOutInQuad(double t) {
  if (t < 0.5) return EaseOutQuad(t * 2) / 2;
  return EaseInQuad(2 * t - 1) / 2 + 0.5;
}
double EaseInCubic(double t) { return t * t * t; }
double EaseOutCubic(double t) { return Pow(t - 1, 3) + 1; }
double EaseInOutCubic(double t) {
  double u = t * 2;
  if (u < 1) return 0.5 * u * u * u;
  double v = u - 2;
  return 0.5 * (v * v * v + 2);
}
double EaseOutInCubic(double t) {
  if (t < 0.5) return EaseOutCubic(2 * t) / 2;
  return EaseInCubic(2 * t - 1) / 2 + 0.5;
}
double EaseInQuart(double t) { return Pow(t, 4); }
// An even power loses the sign of t - 1, so the result is negated here, unlike in the cubic and
// quintic versions. At 0.5 it gives 1 - 0.0625 = 0.9375.
double EaseOutQuart(double t) { return -(Pow(t - 1, 4) - 1); }
double EaseInOutQuart(double t) {
  double u = t * 2;
  if (u < 1) return 0.5 * Pow(u, 4);
  double v = u - 2;
  return -0.5 * (Pow(v, 4) - 2);
}
double EaseOutInQuart(double t) {
  if (t < 0.5) return EaseOutQuart(2 * t) / 2;
  return EaseInQuart(2 * t - 1) / 2 + 0.5;
}
double EaseInQuint(double t) { return Pow(t, 5); }
double EaseOutQuint(double t) { return Pow(t - 1, 5) + 1; }
double EaseInOutQuint(double t) {
  double u = t * 2;
  if (u < 1) return 0.5 * Pow(u, 5);
  double v = u - 2;
  return 0.5 * (Pow(v, 5) + 2);
}
double EaseOutInQuint(double t) {
  if (t < 0.5) return EaseOutQuint(2 * t) / 2;
  return EaseInQuint(2 * t - 1) / 2 + 0.5;
}
// The cosine of the rounded half pi isn't exactly zero, so the end point is returned as an exact
// 1.
double EaseInSine(double t) { return t == 1.0 ? 1.0 : 1 - std::cos(t * kHalfPi); }
double EaseOutSine(double t) { return std::sin(t * kHalfPi); }
double EaseInOutSine(double t) { return -0.5 * (std::cos(kPi * t) - 1); }
double EaseOutInSine(double t) {
  if (t < 0.5) return EaseOutSine(2 * t) / 2;
  return EaseInSine(2 * t - 1) / 2 + 0.5;
}
double EaseInExpo(double t) {
  // 2^-10 is about 0.00098, and subtracting 0.001 brings the start close to 0; just after the
  // start the value is about -0.00002. Both ends are returned exactly, since the formula alone
  // would end at 0.999.
  return (t == 0.0 || t == 1.0) ? t : std::pow(2.0, 10 * (t - 1)) - 0.001;
}
double EaseOutExpo(double t) { return t == 1.0 ? 1.0 : 1.001 * (1 - std::pow(2.0, -10 * t)); }
double EaseInOutExpo(double t) {
  if (t == 0.0) return 0.0;
  if (t == 1.0) return 1.0;
  double u = t * 2;
  if (u < 1) return 0.5 * std::pow(2.0, 10 * (u - 1)) - 0.0005;
  return 0.50025 * (2 - std::pow(2.0, -10 * (u - 1)));
}
double EaseOutInExpo(double t) {
  if (t < 0.5) return EaseOutExpo(2 * t) / 2;
  return EaseInExpo(2 * t - 1) / 2 + 0.5;
}
// The circle formulas need progress within 0 to 1, as beyond 1 the root is taken of a negative
// number. ValueForProgress clamps, but a caller of a function from GetEasingFunction has to do so
// itself.
double EaseInCirc(double t) { return -(std::sqrt(1 - t * t) - 1); }
double EaseOutCirc(double t) {
  double v = t - 1;
  return std::sqrt(1 - v * v);
}
double EaseInOutCirc(double t) {
  double u = t * 2;
  if (u < 1) return -0.5 * (std::sqrt(1 - u * u) - 1);
  double v = u - 2;
  return 0.5 * (std::sqrt(1 - v * v) + 1);
}
double EaseOutInCirc(double t) {
  if (t < 0.5) return EaseOutCirc(2 * t) / 2;
  return EaseInCirc(2 * t - 1) / 2 + 0.5;
}

double SinProgress(double t) { return std::sin(t * kPi - kHalfPi) / 2 + 0.5; }
// Weight of the sine part: 1 up to x = 0.15, falling evenly to 0 at x = 0.65; at 0.4 it is 0.5.
double Mix(double x) { return std::min(std::max(1 - x * 2 + 0.3, 0.0), 1.0); }
// Starts as a sine curve and fades into a straight line, which it follows from 0.65 on.
// EaseOutCurve mirrors the weight: straight up to 0.35, pure sine from 0.85.
double EaseInCurve(double t) {
  double m = Mix(t);
  return SinProgress(t) * m + t * (1 - m);
}
double EaseOutCurve(double t) {
  double m = Mix(1 - t);
  return SinProgress(t) * m + t * (1 - m);
}
// One full wave that returns to its start: 0 at the beginning, 1 at the middle, 0 at the end. The
// cosine version begins and ends at 0.5, with its peak at 0.25 and its low at 0.75.
double EaseSineCurve(double t) { return (std::sin(kTwoPi * t - kHalfPi) + 1) / 2; }
double EaseCosineCurve(double t) { return (std::cos(kTwoPi * t - kHalfPi) + 1) / 2; }

// Goes from b to b + c over the duration d as a sine wave of period p that grows exponentially.
// The phase s is chosen so that the wave reaches exactly c at the end; an amplitude smaller than
// the change can't do that and is raised to it, with a quarter period as the phase.
double ElasticInBase(double t, double b, double c, double d, double a, double p) {
  if (t == 0.0) return b;
  double tt = t / d;
  if (tt == 1.0) return b + c;
  double s;
  if (std::fabs(c) > a) {
    a = c;
    s = p / 4;
  } else {
    s = p / kTwoPi * std::asin(c / a);
  }
  tt -= 1;
  return b - a * std::pow(2.0, 10 * tt) * std::sin((tt * d - s) * kTwoPi / p);
}

// The decaying counterpart, from 0 to c with a duration of 1. The phase makes the wave start at
// -c, which the added c cancels.
double ElasticOutBase(double t, double c, double a, double p) {
  if (t == 0.0) return 0.0;
  if (t == 1.0) return c;
  double s;
  if (c > a) {
    a = c;
    s = p / 4;
  } else {
    s = p / kTwoPi * std::asin(c / a);
  }
  return a * std::pow(2.0, -10 * t) * std::sin((t - s) * kTwoPi / p) + c;
}

double ElasticInOut(double t, double a, double p) {
  if (t == 0.0) return 0.0;
  double u = t * 2;
  if (u == 2.0) return 1.0;
  double s;
  if (a < 1) {
    a = 1;
    s = p / 4;
  } else {
    s = p / kTwoPi * std::asin(1 / a);
  }
  // w is 0 at the middle, where both branches give 0.5.
  double w = u - 1;
  if (u < 1) return -0.5 * a * std::pow(2.0, 10 * w) * std::sin((w - s) * kTwoPi / p);
  return a * std::pow(2.0, -10 * w) * std::sin((w - s) * kTwoPi / p) * 0.5 + 1;
}

// Four parabolas that touch c at 4/11, 8/11, 10/11 and 1. The first rises from 0; between the
// touches the value dips below c by a / 4, a / 16 and a / 64. The amplitude scales the dips alone,
// not the first rise.
double BounceBase(double t, double c, double a) {
  if (t == 1.0) return c;
  if (t < 4 / 11.0) return c * (7.5625 * t * t);
  if (t < 8 / 11.0) {
    double v = t - 6 / 11.0;
    return -a * (1 - (7.5625 * v * v + 0.75)) + c;
  }
  if (t < 10 / 11.0) {
    double v = t - 9 / 11.0;
    return -a * (1 - (7.5625 * v * v + 0.9375)) + c;
  }
  double v = t - 21 / 22.0;
  return -a * (1 - (7.5625 * v * v + 0.984375)) + c;
}

// Dips below 0 before rising: with s = 1.70158 progress 0.5 gives about -0.088. With s = 0 it is
// the plain cubic. BackOut is the mirror image and passes above 1.
double BackIn(double t, double s) { return t * t * ((s + 1) * t - s); }
double BackOut(double t, double s) {
  double v = t - 1;
  return v * v * ((s + 1) * v + s) + 1;
}
double BounceIn(double t, double a) { return 1.0 - BounceBase(1.0 - t, 1.0, a); }
double BounceOut(double t, double a) { return BounceBase(t, 1.0, a); }

// Zero counts as a set value; only negative ones are replaced.
double OrDefault(double v, double def) { return v < 0 ? def : v; }

// Indexed directly by the type number in GetEasingFunction, so the order must match the
// enumerators from Linear to OutInCirc.
constexpr DxEasingFunction kPlain[] = {
    EaseNone, EaseInQuad, EaseOutQuad, EaseInOutQuad, EaseOutInQuad,
    EaseInCubic, EaseOutCubic, EaseInOutCubic, EaseOutInCubic,
    EaseInQuart, EaseOutQuart, EaseInOutQuart, EaseOutInQuart,
    EaseInQuint, EaseOutQuint, EaseInOutQuint, EaseOutInQuint,
    EaseInSine, EaseOutSine, EaseInOutSine, EaseOutInSine,
    EaseInExpo, EaseOutExpo, EaseInOutExpo, EaseOutInExpo,
    EaseInCirc, EaseOutCirc, EaseInOutCirc, EaseOutInCirc};

}  // namespace

DxEasingCurveFunction* DxEasingCurveFunction::Copy() const {
  auto* c = new DxEasingCurveFunction(sub_type_);
  c->period_ = period_;
  c->amplitude_ = amplitude_;
  c->overshoot_ = overshoot_;
  return c;
}

double ElasticEase::Value(double t) const {
  double p = OrDefault(period_, 0.3);
  double a = OrDefault(amplitude_, 1.0);
  switch (sub_type_) {
    case 0: return ElasticInBase(t, 0, 1, 1, a, p);
    case 1: return ElasticOutBase(t, 1, a, p);
    case 2: return ElasticInOut(t, a, p);
    case 3:
      // Each half covers a change of 0.5: the first runs from 0 to 0.5, the second starts at 0.5
      // and adds the rest.
      if (t < 0.5) return ElasticOutBase(t * 2, 0.5, a, p);
      return ElasticInBase(2 * t - 1, 0.5, 0.5, 1, a, p);
    default: return t;
  }
}

// Carries over the parameters that Value reads. The caller owns the new object.
DxEasingCurveFunction* ElasticEase::Copy() const {
  auto* c = new ElasticEase(sub_type_);
  c->period_ = period_;
  c->amplitude_ = amplitude_;
  return c;
}

double BackEase::Value(double t) const {
  double s = OrDefault(overshoot_, 1.70158);
  switch (sub_type_) {
    case 0: return BackIn(t, s);
    case 1: return BackOut(t, s);
    case 2: {
      // The factor is a float widened to double, so it differs slightly from 1.525 written as a
      // double; changing the literal would shift the results in their last digits.
      double s2 = s * static_cast<double>(1.525f);
      double u = t * 2;
      if (u < 1) return 0.5 * (u * u * ((s2 + 1) * u - s2));
      double v = u - 2;
      return 0.5 * (v * v * ((s2 + 1) * v + s2) + 2);
    }
    case 3:
      if (t < 0.5) return BackOut(2 * t, s) / 2;
      return BackIn(2 * t - 1, s) / 2 + 0.5;
    default: return t;
  }
}

DxEasingCurveFunction* BackEase::Copy() const {
  auto* c = new BackEase(sub_type_);
  c->overshoot_ = overshoot_;
  return c;
}

double BounceEase::Value(double t) const {
  double a = OrDefault(amplitude_, 1.0);
  switch (sub_type_) {
    case 0: return BounceIn(t, a);
    case 1: return BounceOut(t, a);
    case 2:
      if (t < 0.5) return BounceIn(2 * t, a) / 2;
      if (t == 1.0) return 1.0;
      return BounceOut(2 * t - 1, a) / 2 + 0.5;
    case 3:
      if (t < 0.5) return BounceBase(2 * t, 0.5, a);
      // The second half is the first one reversed in time and value: at 0.5 it gives 1 - 0.5, at
      // the end 1 - 0.
      return 1.0 - BounceBase(2.0 - 2 * t, 0.5, a);
    default: return t;
  }
}

DxEasingCurveFunction* BounceEase::Copy() const {
  auto* c = new BounceEase(sub_type_);
  c->amplitude_ = amplitude_;
  return c;
}

// Returns null for the elastic, back and bounce types, which need an object, and for unknown
// numbers.
DxEasingFunction GetEasingFunction(int type) {
  if (type >= Linear && type <= OutInCirc) return kPlain[type];
  switch (type) {
    case InCurve: return EaseInCurve;
    case OutCurve: return EaseOutCurve;
    case SineCurve: return EaseSineCurve;
    case CosineCurve: return EaseCosineCurve;
    default: return nullptr;
  }
}

// The subtype is the offset within its family, so the four enumerators of a family must stay
// consecutive in the order in, out, in-out, out-in that the Value switches expect. The caller owns
// the result.
DxEasingCurveFunction* CreateEasingCurveObject(int type) {
  if (type >= InElastic && type <= OutInElastic) return new ElasticEase(type - InElastic);
  if (type >= InBack && type <= OutInBack) return new BackEase(type - InBack);
  if (type >= InBounce && type <= OutInBounce) return new BounceEase(type - InBounce);
  return new DxEasingCurveFunction(0);
}

bool IsConfigEasingType(int type) { return type >= InElastic && type <= OutInBounce; }

struct DxEasingCurve::Data {
  int type = Linear;
  DxEasingCurveFunction* object = nullptr;
  DxEasingFunction func = EaseNone;
};

// Data starts as a working linear curve, so SetType returning early for Linear or an invalid type
// still leaves a usable object.
DxEasingCurve::DxEasingCurve(int type) : d_(new Data) { SetType(type); }

DxEasingCurve::~DxEasingCurve() {
  delete d_->object;
  delete d_;
}

// Parameters that were set survive the change: an amplitude of 2 on an elastic curve still applies
// after switching to a bounce curve. They are read before the old object is deleted, and -1 marks
// those not set. An out-of-range type keeps the current curve.
void DxEasingCurve::SetType(int type) {
  if (type == d_->type || type < 0 || type >= kTypeCount) return;
  double amplitude = -1, period = -1, overshoot = -1;
  if (d_->object) {
    amplitude = d_->object->amplitude_;
    period = d_->object->period_;
    overshoot = d_->object->overshoot_;
    delete d_->object;
    d_->object = nullptr;
  }
  if (IsConfigEasingType(type) || amplitude != -1 || period != -1 || overshoot != -1) {
    d_->object = CreateEasingCurveObject(type);
    if (amplitude != -1) d_->object->amplitude_ = amplitude;
    if (period != -1) d_->object->period_ = period;
    if (overshoot != -1) d_->object->overshoot_ = overshoot;
    // ValueForProgress tries the function first, so it must be null for the object to be used.
    d_->func = nullptr;
  } else {
    d_->func = GetEasingFunction(type);
  }
  d_->type = type;
}

int DxEasingCurve::GetType() const { return d_->type; }

// Null while a plain function is in use. The curve keeps ownership, and a change of type deletes
// the object, so the pointer must not be held across SetType.
const DxEasingCurveFunction* DxEasingCurve::GetCurveObject() const { return d_->object; }

double DxEasingCurve::ValueForProgress(double t) const {
  // Only the input is limited; back and elastic curves may still return values outside 0 to 1.
  // With the arguments in this order a NaN progress becomes 0.
  t = std::max(0.0, std::min(t, 1.0));
  if (d_->func) return d_->func(t);
  if (d_->object) return d_->object->Value(t);
  return t;
}
