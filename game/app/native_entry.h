// The native entry the host calls once at start: it creates the application object.
#pragma once

// Both host handles are unused. Hosts then ask the application for its context attributes,
// install their view factory and report that launching has finished.
extern "C" void startNativeGame(void* hostEnvironment, void* hostActivity);
