// happy-dom lacks a few browser objects the UI kit's overlays use; give component tests minimal ones.
if (typeof window !== 'undefined') {
  const globals = globalThis as Record<string, unknown>
  globals.visualViewport ??= Object.assign(new EventTarget(), {
    width: window.innerWidth, height: window.innerHeight, offsetLeft: 0, offsetTop: 0, pageLeft: 0, pageTop: 0, scale: 1,
  })
  globals.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} }
}
