/** The application's mark, shown by the welcome splash, the landing page and the desktop splash page. */
export const SPLASH_MARK_URL = '/assets/Pen Swirl final 2000.png'
