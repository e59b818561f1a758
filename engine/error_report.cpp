/*
 * Keeps a process-wide, in-memory list of error reports and writes each one to the log as it
 * arrives. Dead paths are a special kind of report: a set of those already seen lets each distinct
 * one through once, and it then goes on to the general list. One mutex guards both containers, and
 * it is released before logging.
 */
#include "engine/error_report.h"

#include <mutex>
#include <set>

#include "util/defaults.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace engine {
namespace {

struct ReportStore {
  std::mutex mutex;
  std::vector<ErrorReport> reports;
  std::set<std::string> dead_paths;
};

ReportStore& report_store() {
  static ReportStore* store = new ReportStore;  // lives for the whole process
  return *store;
}

}  // namespace

void reportError(const std::string& message, const std::string& origin, const std::string& category) {
  {
    std::lock_guard lock(report_store().mutex);
    // Bounded: a runaway loop must not grow memory without end.
    if (report_store().reports.size() >= 1000) report_store().reports.erase(report_store().reports.begin());
    report_store().reports.push_back({message, origin, category});
  }
  ALog().xerror("[" + category + "] " + origin + ": " + message);
}

void reportDeadPath(const std::string& path, const std::optional<std::string>& detail,
                    const std::optional<std::string>& tool) {
  std::string p = kb_trim(path);
  if (p.empty()) return;
  if (detail) {
    const std::string d = kb_trim(*detail);
    // The detail becomes part of the key, wrapped in UTF-8 angle quotes, so one path with two
    // details is reported twice. The tool is added later and does not count.
    if (!d.empty()) p += " \xC2\xAB" + d + "\xC2\xBB";
  }
  {
    std::lock_guard lock(report_store().mutex);
    // The lock must end with this block: reportError takes the same mutex, which is not recursive.
    if (!report_store().dead_paths.insert(p).second) return;
  }
  std::string line = "dead-path: " + p;
  if (tool) line += " [tool:" + *tool + "]";
  ALog().xwarning(line);
  reportError(line + " (gputest)", "reportDeadPath", "dead-path");
}

std::vector<ErrorReport> recordedErrorReports() {
  std::lock_guard lock(report_store().mutex);
  return report_store().reports;
}

// Also forgets the seen dead paths, so they can be reported again.
void clearRecordedErrorReports() {
  std::lock_guard lock(report_store().mutex);
  report_store().reports.clear();
  report_store().dead_paths.clear();
}

void reportDeadPathIfDiagnostics(const std::string& path, bool diagnosticsOn) {
  if (diagnosticsOn)
    reportDeadPath(path);
  else
    ALog().xinfo("dead-path: " + path + " (kept local: diagnostics off)");
}

void reportDeadPathIfDiagnostics(const std::string& path) {
  auto d = kb::Defaults::standard();
  // Missing defaults or an unset key count as diagnostics off, which leaves only an info line in
  // the log.
  reportDeadPathIfDiagnostics(path, d && d->boolValue("NorvSendDiagnosticLogs").value_or(false));
}

}  // namespace engine
