/*
 * Maps numeric command ids to handlers and runs them or updates their menu items. A null CmdUI
 * means run the command, a given one means ask for the item's state. In both cases exact ids are
 * tried before ranges of the same sort, and ranges in the order they were added. While a probe is
 * installed it gets the command in place of the handler; state queries do not reach it.
 */
#include "platform/ui/command.h"

#include <QAction>

#include "platform/ui/text.h"

namespace platform {

void CmdUI::Enable(bool on) {
    enabled_ = on;
    handled_ = true;
    if (action_)
        action_->setEnabled(on);
}

// The action is made checkable first, since Qt ignores setChecked on one that is not.
void CmdUI::SetCheck(int check) {
    checked_ = check;
    handled_ = true;
    if (action_) {
        action_->setCheckable(true);
        action_->setChecked(check != 0);
    }
}

void CmdUI::SetText(const std::string& text) {
    text_ = text;
    text_set_ = true;
    handled_ = true;
    if (action_)
        action_->setText(ToQt(text));
}

namespace {

// The static is built at first use and shared by all targets.
std::function<void(unsigned)>& InstalledCommandProbe() {
    static std::function<void(unsigned)> probe;
    return probe;
}

}  // namespace

void CommandTarget::SetCommandProbe(std::function<void(unsigned)> probe) {
    InstalledCommandProbe() = std::move(probe);
}

bool CommandTarget::ProbeCommand(unsigned id) {
    const auto& probe = InstalledCommandProbe();
    if (!probe)
        return false;
    probe(id);
    return true;
}

// emplace keeps an existing entry, which is why the first binding stands.
void CommandTarget::OnCommand(unsigned id, std::function<void()> handler) {
    commands_.emplace(id, std::move(handler));
}

void CommandTarget::OnCommandRange(unsigned first, unsigned last,
                                   std::function<void(unsigned)> handler) {
    ranges_.push_back(Range{first, last, std::move(handler), {}});
}

void CommandTarget::OnUpdateCommand(unsigned id, std::function<void(CmdUI&)> handler) {
    updates_.emplace(id, std::move(handler));
}

void CommandTarget::OnUpdateCommandRange(unsigned first, unsigned last,
                                         std::function<void(CmdUI&)> handler) {
    ranges_.push_back(Range{first, last, {}, std::move(handler)});
}

bool CommandTarget::DispatchOwn(unsigned id, CmdUI* ui) {
    if (ui) {
        if (auto it = updates_.find(id); it != updates_.end()) {
            // Enabled first, so a handler that only sets a check or text leaves the item enabled,
            // and one that calls Enable(false) has the last word.
            ui->Enable(true);
            it->second(*ui);
            return true;
        }
        for (auto& r : ranges_)
            if (r.update && id >= r.first && id <= r.last) {
                ui->Enable(true);
                r.update(*ui);
                return true;
            }
        if (commands_.count(id)) {
            ui->Enable(true);
            return true;
        }
        for (auto& r : ranges_)
            if (r.command && id >= r.first && id <= r.last) {
                ui->Enable(true);
                return true;
            }
        return false;
    }
    if (auto it = commands_.find(id); it != commands_.end()) {
        if (ProbeCommand(id))
            return true;
        auto handler = it->second;  // the handler may change this map
        handler();
        return true;
    }
    for (auto& r : ranges_)
        if (r.command && id >= r.first && id <= r.last) {
            if (ProbeCommand(id))
                return true;
            // Copied, as the handler may add ranges and so move the vector's storage.
            auto handler = r.command;
            handler(id);
            return true;
        }
    return false;
}

bool CommandTarget::OnCmdMsg(unsigned id, CmdUI* ui) {
    return DispatchOwn(id, ui);
}

}  // namespace platform
