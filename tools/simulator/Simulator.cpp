// The simulator: see Simulator.h
