// registry: to be written.
