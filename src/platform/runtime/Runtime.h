#pragma once
// The whole runtime in one include: the main loop and its clocks, tasks, groups, continuations,
// streams, threads and blocking points, observable state and the notification centres.
#include "platform/runtime/CallSite.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Continuation.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Published.h"
#include "platform/runtime/Stream.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/TaskGroup.h"
#include "platform/runtime/Threads.h"
#include "platform/runtime/Time.h"
