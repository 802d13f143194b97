// Placeholder so that the library has a source until the H.264 analysis lands.
