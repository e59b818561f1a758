/*
 * Finds who handles a menu command, asks whether it is enabled and runs it. The router gets
 * candidates from its target lookup or its responder chain, and the first one that responds to the
 * command decides. NorvActionTable answers the same three questions, responds, validate and
 * perform, from a list of named entries.
 */
#include "docmanager/menu_router.h"

namespace docmanager {

const std::string& NorvCommand::represented_or_empty() const {
  static const std::string empty;
  return represented ? *represented : empty;
}

// One trailing colon is dropped, so "copy:" and "copy" name the same action. An empty argument
// leaves represented unset.
NorvCommand NorvCommand::from_sent(std::string_view action, std::string_view argument) {
  if (!action.empty() && action.back() == ':') action.remove_suffix(1);
  NorvCommand cmd(action);
  if (!argument.empty()) cmd.represented = std::string(argument);
  return cmd;
}

void NorvActionTable::add(std::string action, std::function<void()> perform, Validator validate) {
  entries_.push_back({std::move(action), std::move(perform), std::move(validate)});
}

// The first match wins, so a second entry added under the same action is never reached.
const NorvActionTable::Entry* NorvActionTable::find(std::string_view action) const {
  for (const Entry& e : entries_)
    if (e.action == action) return &e;
  return nullptr;
}

bool NorvActionTable::responds_to(const NorvCommand& cmd) const { return find(cmd.action) != nullptr; }

NorvMenuValidation NorvActionTable::validate(const NorvCommand& cmd) const {
  const Entry* e = find(cmd.action);
  if (!e) return {};
  if (!e->validate) return NorvMenuValidation::on();
  return e->validate();
}

// Validation is not repeated here; NorvMenuRouter::dispatch checks it before calling.
void NorvActionTable::perform(const NorvCommand& cmd) {
  if (const Entry* e = find(cmd.action); e && e->perform) {
    auto fn = e->perform;  // the handler may change the table
    fn();
  }
}

std::vector<NorvResponder*> NorvMenuRouter::responders(const NorvCommand& cmd) const {
  // A command with a fixed target never falls back to the chain, even when the target is absent.
  if (cmd.target != NorvMenuTarget::chain) {
    NorvResponder* r = targets_ ? targets_(cmd.target) : nullptr;
    if (r) return {r};
    return {};
  }
  if (!chain_) return {};
  return chain_();
}

NorvMenuValidation NorvMenuRouter::validate(const NorvCommand& cmd) const {
  for (NorvResponder* r : responders(cmd))
    if (r && r->responds_to(cmd)) return r->validate(cmd);
  return {};
}

bool NorvMenuRouter::dispatch(const NorvCommand& cmd) {
  for (NorvResponder* r : responders(cmd)) {
    if (r && r->responds_to(cmd)) {
      // A disabled responder ends the search: later ones that could handle the command are not
      // tried.
      if (!r->validate(cmd).enabled) return false;
      r->perform(cmd);
      return true;
    }
  }
  return false;
}

std::optional<std::size_t> NorvMenuRouter::first_enabled(const std::vector<NorvCommand>& claimants) const {
  for (std::size_t i = 0; i < claimants.size(); ++i)
    if (validate(claimants[i]).enabled) return i;
  return std::nullopt;
}

bool NorvMenuRouter::dispatch_first_enabled(const std::vector<NorvCommand>& claimants) {
  const std::optional<std::size_t> i = first_enabled(claimants);
  // dispatch validates again, so the result can be false even though a claimant was found enabled.
  return i ? dispatch(claimants[*i]) : false;
}

}  // namespace docmanager
