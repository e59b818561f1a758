#pragma once
// The shape size dialog's model: the fields shown for one kind of shape, in
// the preferences' length unit, started from what the dialog last confirmed
// for that kind (remembered for the life of the process), and the result it
// hands back in points.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "docmanager/length_format.h"

class NorvShapeDialogModel {
 public:
  // The model of one showing of the dialog for `kind`, lengths in `units`.
  NorvShapeDialogModel(std::string kind, NorvSetupUnits units);

  const std::string& kind() const { return kind_; }
  NorvSetupUnits units() const { return units_; }

  double width = 0, height = 0, corner = 0, radius = 0, radius2 = 0;
  std::int64_t sides = 6, points = 5;

  // OK: the result in points ("w", "h", "rx", "r", "r2", "sides",
  // "points" as the kind needs them) and the values remembered; none (the
  // dialog cancels) when a required length is not above 0.
  std::optional<std::map<std::string, double>> confirm() const;

  // Forgets what every dialog remembered (tests).
  static void forgetRemembered();

 private:
  std::string kind_;
  NorvSetupUnits units_;
};
