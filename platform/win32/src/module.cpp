// module: to be written.
