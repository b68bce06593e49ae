// Particle emitters read from property-list files, simulated on the CPU.
#pragma once

namespace engine::particles {

// Installs the emitter factory used by every particle-system node made from now on.
void install();

}  // namespace engine::particles
