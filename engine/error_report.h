#pragma once
// Error and dead-path reports. Reports stay on this machine: each one goes to
// the log and to an in-process list that the error log and tests read; there
// is no delivery to a service.
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct ErrorReport {
  std::string message;
  std::string origin;    // class "." function, e.g. "NorvSkiaEngine.bootMaster"
  std::string category;  // "native-save", "native-parse", "dead-path", ...
};

// Records the error (never fails towards the caller).
// The program keeps no stack or line for these reports.
void reportError(const std::string& message, const std::string& origin, const std::string& category);

// Reports a path that only the web editor implements, once per distinct path
// per run: the warning "dead-path: <path>[ [tool:<tool>]]" and an error report
// of category "dead-path". The path is trimmed; an empty one reports nothing;
// a non-empty detail is appended between " «" and "»".
void reportDeadPath(const std::string& path, const std::optional<std::string>& detail = std::nullopt,
                    const std::optional<std::string>& tool = std::nullopt);

// A dead path reached by an ordinary action: reported only when the user has
// turned diagnostics on, otherwise written to the local log alone (a user
// who keeps diagnostics off must not have everyday actions reported).
void reportDeadPathIfDiagnostics(const std::string& path, bool diagnosticsOn);
// The same, reading the user's diagnostics preference.
void reportDeadPathIfDiagnostics(const std::string& path);

// The reports made so far in this process, oldest first (tests, error log).
std::vector<ErrorReport> recordedErrorReports();
void clearRecordedErrorReports();

}  // namespace engine
