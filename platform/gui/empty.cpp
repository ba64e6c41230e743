// Toolkit glue of the platform layer lives in this folder.
