// A small host on lilv for the tests: the world reads the bundles of this
// build tree only (CINDERVAULT_LV2_PATH), finds Cindervault by its URI, and
// instantiates it as any lilv host does.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
#include <string>

namespace cindervault::lv2test
{

constexpr const char* pluginUri = "urn:brackenfold:cindervault";

class World
{
public:
    World()
    {
        world = lilv_world_new();
        LilvNode* path = lilv_new_string(world, CINDERVAULT_LV2_PATH);
        lilv_world_set_option(world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() const { return world; }
    const LilvPlugin* plugin() const { return found; }
    // A new node for a URI, owned by the caller's Node.
    LilvNode* uri(const char* text) const { return lilv_new_uri(world, text); }

private:
    LilvWorld* world;
    const LilvPlugin* found;
};

// Owns one node.
class Node
{
public:
    explicit Node(LilvNode* node) : owned(node) {}
    ~Node() { lilv_node_free(owned); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    const LilvNode* get() const { return owned; }
    std::string text() const { return owned != nullptr ? lilv_node_as_string(owned) : std::string("(none)"); }

private:
    LilvNode* owned;
};

// One plug-in instance, freed at the end of its scope.
class Instance
{
public:
    Instance(const World& world, double sampleRate)
        : instance(world.plugin() != nullptr ? lilv_plugin_instantiate(world.plugin(), sampleRate, nullptr) : nullptr)
    {
    }
    ~Instance()
    {
        if (instance != nullptr) lilv_instance_free(instance);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return instance != nullptr; }
    void connect(std::uint32_t port, void* data) { lilv_instance_connect_port(instance, port, data); }
    void connectAudio(const float* inL, const float* inR, float* outL, float* outR)
    {
        connect(0, const_cast<float*>(inL));
        connect(1, const_cast<float*>(inR));
        connect(2, outL);
        connect(3, outR);
    }
    void activate() { lilv_instance_activate(instance); }
    void deactivate() { lilv_instance_deactivate(instance); }
    void run(std::uint32_t frames) { lilv_instance_run(instance, frames); }
    LilvInstance* get() const { return instance; }

private:
    LilvInstance* instance;
};

} // namespace cindervault::lv2test
