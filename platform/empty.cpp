// Toolkit-free parts of the platform layer live in this folder.
