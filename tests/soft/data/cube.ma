MotionAnimationASCII
// The cube turns a quarter about z in one second
	Version: 100
// Tracks follow
// ----------------------------------------------------------------
	Length: 1000
// time  position  rotation (x y z w)  scale
Track{
	"Cube"
	Keys: 2
	0     0 0 0    0 0 0 1    1 1 1
	1000  0 0 0    0 0 0.7071068 0.7071068    1 1 1
}
