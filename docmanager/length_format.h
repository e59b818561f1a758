#pragma once
// Texts of lengths held in points, in the document's display unit. Only the
// number: callers add the unit's abbreviation where they show one. The
// decimal mark is always a point, whatever the locale.
#include <optional>
#include <string>
#include <string_view>

enum class NorvSetupUnits { points, picas, inches, millimeters, centimeters };

// "pt", "pc", "in", "mm", "cm".
std::string_view norv_units_abbreviation(NorvSetupUnits unit);
// The unit of an abbreviation ("pt") or a unit's name ("points"), as
// the preferences store it; none otherwise.
std::optional<NorvSetupUnits> norv_units_from_abbreviation(std::string_view abbreviation);
double norv_points_per_unit(NorvSetupUnits unit);

// Ordinary length fields: whole points; 2 decimals for picas, inches and
// centimetres; 1 for millimetres.
std::string formatLengthInUnit(NorvSetupUnits unit, double points);
// Fine length fields: 2 decimals for points, picas and millimetres, 3 for
// inches and centimetres.
std::string formatFineLength(NorvSetupUnits unit, double points);
