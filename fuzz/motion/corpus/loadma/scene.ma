MotionAnimationASCII
// Test animation for scene.mm
	Version: 100
// Tracks follow
// ----------------------------------------------------------------
	Length: 3000
// time  position  rotation (x y z w)  scale
Track{
	"Root"
	Keys: 2
	0     0 0 0    0 0 0 1    1 1 1
	1000  10 0 0   0 0 0 1    1 1 1
}
Track{
	"Bone01"
	Keys: 1
	0     5 5 5    0 0 0 1    2 2 2
}
	Track{
	"Plate"
	Keys: 2
	0     0 0 0    0 0 0 1    1 1 1
	1000  0 0 99   0 0 0 1    1 1 1
}
Track{ 
	"Plate"
	Keys: 2
	0     0 0 0    0 0 0 1    1 1 1
	1000  0 0 99   0 0 0 1    1 1 1
}
Track{
	"NoSuchObject"
	Keys: 3
	0     0 0 0    0 0 0 1    1 1 1
	1000  1 0 0    0 0 0 1    1 1 1
	2000  2 0 0    0 0 0 1    1 1 1
}
Track{
	"Mirror"
	Keys: 2
	0     0 0 0    0 0 0 1    1 1 1
	1000  0 0 0    0 0 0 1    1 1 1
}
Track{
	"Mirror"
	Keys: 3
	0     0 0 0    0 0 0 1    1 1 1
	1000  0 4 0    0 0 0 1    1 1 1
	2000  0 8 0    0 0 0 1    1 1 1
}
