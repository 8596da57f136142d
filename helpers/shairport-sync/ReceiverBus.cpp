/*
 * Calls shairport-sync's remote-control methods on the user's session bus through sd-bus. Each
 * call first asks the bus daemon which process owns the service name and goes on only if that is
 * our receiver's pid. The connection is opened on the first call, kept between calls, and dropped
 * when the bus reports it closed, so that the next call opens a new one.
 */
#include "shairport-sync/ReceiverBus.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace bridge {
namespace {

// Five seconds, the longest any method call here waits for its reply.
constexpr uint64_t kCallTimeoutMicroseconds = 5'000'000;

std::string describe(const sd_bus_error& error, int result) {
    // Uses the bus error's message, then its name, and otherwise the errno text of the negative
    // sd-bus result.
    if (error.message) return error.message;
    if (error.name) return error.name;
    return std::strerror(-result);
}

}  // namespace

ReceiverBus::~ReceiverBus() { disconnect(); }

bool ReceiverBus::connect(std::string& error) {
    if (bus_) return true;
    const int result = sd_bus_open_user(&bus_);
    if (result < 0) {
        // bus_ is reset to null so that the next call tries to connect again.
        bus_ = nullptr;
        error = std::string("no session bus: ") + std::strerror(-result);
        return false;
    }
    sd_bus_set_method_call_timeout(bus_, kCallTimeoutMicroseconds);
    return true;
}

void ReceiverBus::disconnect() { bus_ = sd_bus_flush_close_unref(bus_); }

bool ReceiverBus::call(const RemoteCommand& command, std::string& error) {
    if (!connect(error)) return false;

    sd_bus_error busError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int result = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", &busError, &reply, "s", kService);
    uint32_t owner = 0;
    if (result >= 0) result = sd_bus_message_read(reply, "u", &owner);
    // The reply is freed before the result is checked; freeing a null reply does nothing.
    reply = sd_bus_message_unref(reply);
    if (result < 0) {
        error = std::string(kService) + " is not on the session bus: " + describe(busError, result);
        sd_bus_error_free(&busError);
        if (!sd_bus_is_open(bus_)) disconnect();
        return false;
    }
    // Another shairport-sync instance may hold the name on the same bus, so the call is refused
    // unless the owner is our own child.
    if (static_cast<pid_t>(owner) != receiverPid_) {
        error = std::string(kService) + " belongs to process " + std::to_string(owner) + ", not to our receiver";
        return false;
    }

    // Only a volume command sends one double argument; every other method is called with no
    // arguments.
    if (command.volume)
        result = sd_bus_call_method(bus_, kService, kObject, kInterface, command.method.c_str(), &busError, &reply, "d",
                                    *command.volume);
    else
        result =
            sd_bus_call_method(bus_, kService, kObject, kInterface, command.method.c_str(), &busError, &reply, nullptr);
    sd_bus_message_unref(reply);
    if (result < 0) {
        error = describe(busError, result);
        sd_bus_error_free(&busError);
        if (!sd_bus_is_open(bus_)) disconnect();
        return false;
    }
    return true;
}

}  // namespace bridge
