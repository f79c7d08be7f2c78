#pragma once

#include "platform/hot_key_service.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// A hot-key service that keeps its registrations in memory. A test marks combinations as taken
// by another program, makes the handler installation fail, and presses keys. Like the real
// services, a combination registered twice is refused as taken.
class FakeHotKeyService final : public HotKeyService {
public:
    struct Registration {
        std::uint16_t keyCode;
        HotKeyModifiers modifiers;
        HotKeyID id;
    };

    // (key code, service modifiers) held elsewhere, with the error their registration gives.
    std::map<std::pair<std::uint16_t, HotKeyModifiers>, HotKeyError> refused;
    HotKeyError handlerInstallError = HotKeyError::none;
    // "register 7/524288 #1" (key code / stored modifiers), "unregister #1", "install", "remove": the order of calls.
    std::vector<std::string> calls;

    HotKeyRegistration registerHotKey(std::uint16_t keyCode, HotKeyModifiers modifiers, HotKeyID id) override {
        calls.push_back("register " + std::to_string(keyCode) + "/" + std::to_string(storedModifiers(modifiers)) + " #" + std::to_string(id.number));
        if (auto it = refused.find({keyCode, modifiers}); it != refused.end()) return {it->second, std::nullopt};
        for (const auto& [ref, r] : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return {HotKeyError::taken, std::nullopt};
        const HotKeyRef ref = nextRef_++;
        registrations.emplace(ref, Registration{keyCode, modifiers, id});
        return {HotKeyError::none, ref};
    }
    void unregisterHotKey(HotKeyRef ref) override {
        const auto it = registrations.find(ref);
        calls.push_back("unregister #" + (it == registrations.end() ? std::string("?") : std::to_string(it->second.id.number)));
        registrations.erase(ref);
    }
    HotKeyHandlerInstallation installHandler(PressHandler handler) override {
        calls.push_back("install");
        if (handlerInstallError != HotKeyError::none) return {handlerInstallError, std::nullopt};
        handlers.emplace(nextRef_, std::move(handler));
        return {HotKeyError::none, nextRef_++};
    }
    void removeHandler(HotKeyHandlerRef ref) override {
        calls.push_back("remove");
        handlers.erase(ref);
    }

    // A press of the combination: reaches the installed handlers when it is registered.
    // Returns whether a registration matched.
    bool press(std::uint16_t keyCode, HotKeyModifiers modifiers) {
        for (const auto& [ref, r] : registrations) {
            if (r.keyCode != keyCode || r.modifiers != modifiers) continue;
            const auto current = handlers; // a handler may remove itself
            for (const auto& [h, handler] : current) handler(r.id);
            return true;
        }
        return false;
    }
    // A hot-key event with any identifier, as the platform could send it.
    void deliver(HotKeyID id) {
        const auto current = handlers;
        for (const auto& [h, handler] : current) handler(id);
    }
    bool isRegistered(std::uint16_t keyCode, HotKeyModifiers modifiers) const {
        for (const auto& [ref, r] : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return true;
        return false;
    }

    std::map<HotKeyRef, Registration> registrations;
    std::map<HotKeyHandlerRef, PressHandler> handlers;

private:
    std::uint64_t nextRef_ = 1;
};

} // namespace jotwing::test
