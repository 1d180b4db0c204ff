// Easing curves: linear progress t in 0..1 to an eased value, by one of 45 curve types.
#pragma once

namespace DxEasing {
// The values run without gaps, and from InQuad (1) to OutInBounce (40) each family takes four in
// the order in, out, in-out, out-in. That order matches the sub-type numbers, so (type - 1) % 4
// yields one: OutBack is 34, and 33 % 4 is 1, out. Inserting a value in the middle would shift
// that pattern and the numbers after it.
enum Type : int {
  Linear = 0, InQuad, OutQuad, InOutQuad, OutInQuad,
  InCubic, OutCubic, InOutCubic, OutInCubic,
  InQuart, OutQuart, InOutQuart, OutInQuart,
  InQuint, OutQuint, InOutQuint, OutInQuint,
  InSine, OutSine, InOutSine, OutInSine,
  InExpo, OutExpo, InOutExpo, OutInExpo,
  InCirc, OutCirc, InOutCirc, OutInCirc,
  InElastic, OutElastic, InOutElastic, OutInElastic,
  InBack, OutBack, InOutBack, OutInBack,
  InBounce, OutBounce, InOutBounce, OutInBounce,
  InCurve, OutCurve, SineCurve, CosineCurve,
  kTypeCount
};
}  // namespace DxEasing

using DxEasingFunction = double (*)(double t);

// A curve with parameters (elastic, back, bounce). Sub-type: 0 in, 1 out, 2 in-out, 3 out-in.
class DxEasingCurveFunction {
 public:
  explicit DxEasingCurveFunction(int sub_type = 0) : sub_type_(sub_type) {}
  // Virtual because the curve objects are handled through base pointers, and deleting a derived
  // one that way needs it.
  virtual ~DxEasingCurveFunction() = default;
  // The base class eases nothing: progress comes back unchanged, like Linear.
  virtual double Value(double t) const { return t; }
  virtual DxEasingCurveFunction* Copy() const;

  int sub_type_;
  double period_ = 0.3;
  double amplitude_ = 1.0;
  double overshoot_ = 1.70158;
};

class ElasticEase : public DxEasingCurveFunction {
 public:
  using DxEasingCurveFunction::DxEasingCurveFunction;
  double Value(double t) const override;
  DxEasingCurveFunction* Copy() const override;
};

class BackEase : public DxEasingCurveFunction {
 public:
  using DxEasingCurveFunction::DxEasingCurveFunction;
  double Value(double t) const override;
  DxEasingCurveFunction* Copy() const override;
};

class BounceEase : public DxEasingCurveFunction {
 public:
  using DxEasingCurveFunction::DxEasingCurveFunction;
  double Value(double t) const override;
  DxEasingCurveFunction* Copy() const override;
};

DxEasingFunction GetEasingFunction(int type);
DxEasingCurveFunction* CreateEasingCurveObject(int type);
bool IsConfigEasingType(int type);

class DxEasingCurve {
 public:
  explicit DxEasingCurve(int type = DxEasing::Linear);
  ~DxEasingCurve();
  // Copying is ruled out because a memberwise copy would leave two curves pointing at the same
  // Data.
  DxEasingCurve(const DxEasingCurve&) = delete;
  DxEasingCurve& operator=(const DxEasingCurve&) = delete;

  void SetType(int type);
  int GetType() const;
  double ValueForProgress(double t) const;
  // The parameter object, or null for a plain curve.
  const DxEasingCurveFunction* GetCurveObject() const;

 private:
  struct Data;
  Data* d_;
};
