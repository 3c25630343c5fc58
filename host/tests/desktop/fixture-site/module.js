// A script module: allowed by 'self', and hashed into script-src like every module of the front end.
window.fixtureModuleRan = true;
