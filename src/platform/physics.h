#pragma once

// The 2D world on Box2D: bodies, colliders, the step and its queries.
#include "platform/physics_bodies.h"     // IWYU pragma: export
#include "platform/physics_colliders.h"  // IWYU pragma: export
#include "platform/physics_types.h"      // IWYU pragma: export
#include "platform/physics_world.h"      // IWYU pragma: export
