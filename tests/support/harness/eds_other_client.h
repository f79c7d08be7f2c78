/*
 * Reads and changes task lists through Evolution Data Server, each call blocking until the service
 * has answered. List uids lead from the registry to a source and from there to a calendar client,
 * which the task calls then use. Check ready first: the lookups use the registry without testing
 * it. Errors are cleared inside and show only as false, an empty result or no value.
 */
#pragma once

#include <libecal/libecal.h>

#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// Another application on the desktop's task lists: its own registry and calendar clients, used
// synchronously from the test's thread.
class EdsOtherClient {
public:
    // On failure registry_ stays null and the reason is dropped.
    EdsOtherClient() {
        GError* error = nullptr;
        registry_ = e_source_registry_new_sync(nullptr, &error);
        g_clear_error(&error);
    }
    // Releases the one reference held on each client, then the registry.
    ~EdsOtherClient() {
        for (auto* c : clients_) g_object_unref(c);
        if (registry_) g_object_unref(registry_);
    }
    EdsOtherClient(const EdsOtherClient&) = delete;
    EdsOtherClient& operator=(const EdsOtherClient&) = delete;

    bool ready() const { return registry_ != nullptr; }

    // The uid of the first enabled task list titled `title`.
    std::optional<std::string> listUid(const std::string& title) {
        // An empty uid keeps the loop going, so the first match ends it. The uid is copied into
        // the string before the sources are released.
        std::optional<std::string> uid;
        GList* lists = e_source_registry_list_enabled(registry_, E_SOURCE_EXTENSION_TASK_LIST);
        for (GList* l = lists; l && !uid; l = l->next)
            if (title == e_source_get_display_name(E_SOURCE(l->data))) uid = e_source_get_uid(E_SOURCE(l->data));
        // The list comes with a reference on each source, so both the nodes and the references are
        // given back.
        g_list_free_full(lists, g_object_unref);
        return uid;
    }

    // Every task of a list as iCalendar text.
    std::vector<std::string> tasks(const std::string& listUid) {
        // An unknown list, a failed query and a list without tasks all give an empty vector.
        std::vector<std::string> out;
        ECalClient* client = clientFor(listUid);
        if (!client) return out;
        GSList* objects = nullptr;
        GError* error = nullptr;
        // The query "#t" is true for each object, so nothing is filtered out.
        if (e_cal_client_get_object_list_sync(client, "#t", &objects, nullptr, &error)) {
            for (GSList* o = objects; o; o = o->next) {
                // The text is newly allocated, so it is copied and then freed with g_free.
                gchar* text = i_cal_component_as_ical_string(static_cast<ICalComponent*>(o->data));
                out.emplace_back(text);
                g_free(text);
            }
        }
        g_clear_error(&error);
        g_slist_free_full(objects, g_object_unref);
        return out;
    }
    // No value means that the list could not be opened or the task could not be fetched, without
    // telling which.
    std::optional<std::string> task(const std::string& listUid, const std::string& uid) {
        ECalClient* client = clientFor(listUid);
        if (!client) return std::nullopt;
        ICalComponent* component = nullptr;
        GError* error = nullptr;
        // The null after the uid is the recurrence id: the task itself is asked for, not a single
        // occurrence.
        if (!e_cal_client_get_object_sync(client, uid.c_str(), nullptr, &component, nullptr, &error)) {
            g_clear_error(&error);
            return std::nullopt;
        }
        gchar* text = i_cal_component_as_ical_string(component);
        std::string out(text);
        g_free(text);
        g_object_unref(component);
        return out;
    }

    // Returns true only once the service has accepted the task. The uid it was stored under is not
    // reported, as the out parameter for it is null.
    bool create(const std::string& listUid, const std::string& vtodo) {
        ECalClient* client = clientFor(listUid);
        ICalComponent* component = i_cal_component_new_from_string(vtodo.c_str());
        if (!client || !component) return false;
        GError* error = nullptr;
        const bool ok = e_cal_client_create_object_sync(client, component, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr,
                                                        &error);
        g_clear_error(&error);
        g_object_unref(component);
        return ok;
    }
    // The task to change is found by the UID inside `vtodo`, so the text must carry the one
    // already stored. E_CAL_OBJ_MOD_ALL applies the change to all occurrences of a recurring task.
    bool modify(const std::string& listUid, const std::string& vtodo) {
        ECalClient* client = clientFor(listUid);
        ICalComponent* component = i_cal_component_new_from_string(vtodo.c_str());
        if (!client || !component) return false;
        GError* error = nullptr;
        const bool ok = e_cal_client_modify_object_sync(client, component, E_CAL_OBJ_MOD_ALL,
                                                        E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
        g_clear_error(&error);
        g_object_unref(component);
        return ok;
    }
    // Works on the source from the registry, so no calendar client is opened. An unknown uid gives
    // false.
    bool removeList(const std::string& listUid) {
        ESource* source = e_source_registry_ref_source(registry_, listUid.c_str());
        if (!source) return false;
        GError* error = nullptr;
        const bool ok = e_source_remove_sync(source, nullptr, &error);
        g_clear_error(&error);
        g_object_unref(source);
        return ok;
    }
    // Opens a new client on each call, also for a list used before. The pointer is borrowed:
    // clients_ keeps the reference until this object is destroyed, so callers must not unref it.
    ECalClient* clientFor(const std::string& listUid) {
        ESource* source = e_source_registry_ref_source(registry_, listUid.c_str());
        if (!source) return nullptr;
        GError* error = nullptr;
        EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, static_cast<guint32>(-1),
                                                    nullptr, &error);
        g_clear_error(&error);
        g_object_unref(source);
        if (client) clients_.push_back(E_CAL_CLIENT(client));
        return client ? E_CAL_CLIENT(client) : nullptr;
    }
    ESourceRegistry* registry() { return registry_; }

private:
    ESourceRegistry* registry_ = nullptr;
    // One owned reference for each client that clientFor opened.
    std::vector<ECalClient*> clients_;
};

} // namespace jotwing::test
